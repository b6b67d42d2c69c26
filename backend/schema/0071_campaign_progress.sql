-- What each contribution campaign of the caller's association has raised: the gross of the
-- approved payments of all its invoices, whoever paid them. A member reads only their own
-- invoices and payments, so the sum is taken with the definer's rights; it gives one total per
-- campaign of the caller's own association (an active member of it) and nothing else.
create or replace function public.contribution_campaign_progress()
returns table (campaign_id uuid, raised numeric)
language sql stable security definer set search_path = '' as $$
  select i.contribution_campaign_id, coalesce(sum(p.gross_amount), 0)
    from public.member_invoices i
    join public.member_payments p
      on p.invoice_id = i.id and p.association_id = i.association_id and p.status = 'approved'
   where i.association_id = kelmar.my_association_id()
     and kelmar.is_member_of(i.association_id)
     and i.contribution_campaign_id is not null
   group by i.contribution_campaign_id
$$;

revoke execute on function public.contribution_campaign_progress() from public, anon;
grant execute on function public.contribution_campaign_progress() to authenticated, service_role;
