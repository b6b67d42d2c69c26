-- The console's association oversight: Northfield under compliance review after two staff
-- actions by staff@, and an open compliance flag on Harbourview. Run again, it adds nothing.
do $$
declare
  v_staff uuid := (select s.id from public.super_admins s
                    where s.auth_user_id = 'd0000000-0000-4000-8000-000000000901'::uuid);
  v_northfield uuid := 'd0000000-0000-4000-8000-000000000002';
  v_harbourview uuid := 'd0000000-0000-4000-8000-000000000001';
begin
  if exists (select 1 from public.super_admin_association_actions
              where association_id = v_northfield) then
    return;
  end if;
  insert into public.super_admin_association_actions
    (association_id, actor_super_admin_id, action, previous_state, new_state, reason, severity,
     created_at)
  values
    (v_northfield, v_staff, 'association_flagged',
     '{"status": "active", "platform_status": "active", "is_active": true}',
     '{"platform_status": "flagged"}', 'Annual filing overdue by three months.', 'warning',
     now() - interval '9 days'),
    (v_northfield, v_staff, 'association_compliance_review',
     '{"status": "active", "platform_status": "flagged", "is_active": true}',
     '{"platform_status": "compliance_review"}', 'Filing received; accounts under review.',
     'warning', now() - interval '2 days');
  update public.associations
     set platform_status = 'compliance_review', flagged_at = now() - interval '2 days',
         last_super_admin_action_at = now() - interval '2 days',
         platform_review_reason = 'Filing received; accounts under review.'
   where id = v_northfield;
  insert into public.super_admin_association_flags
    (association_id, created_by_super_admin_id, summary, created_at)
  values (v_harbourview, v_staff, 'Several refunds requested for the same dues period.',
          now() - interval '4 days');
end
$$;
