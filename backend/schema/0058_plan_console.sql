-- Platform console: staff change plan definitions and mail subscription campaigns to the
-- administrators of one plan's associations. Both run behind the console's server functions as
-- the service role, with the caller taken from the token; a refusal changes nothing. Neither ever
-- touches `subscriptions` or `subscription_events`: a subscription keeps the limit, features and
-- interval it was sold with, and only later checkouts read a new price from `plans`.

-- The plan every association sits on for the console: its subscription's plan, or the Free plan
-- when it has none; `active` when that subscription's status is "active" or empty (no
-- subscription counts as an active Free one). Associations without either are left out.
create or replace function kelmar.association_console_plans()
returns table (association_id uuid, plan_id uuid, active boolean)
language sql stable security definer set search_path = '' as $$
  with free as (
    select p.id from public.plans p where lower(btrim(p.name)) = 'free'
     order by p.tier desc, p.id limit 1)
  select a.id, coalesce(p.id, (select f.id from free f)),
         lower(coalesce(nullif(btrim(s.status), ''), 'active')) = 'active'
    from public.associations a
    left join public.subscriptions s on s.association_id = a.id
    left join public.plans p on p.id = s.plan_id
   where coalesce(p.id, (select f.id from free f)) is not null
$$;

-- Trimmed of every kind of blank (tabs and line breaks too), as the console trims.
create or replace function kelmar.console_trim(p text) returns text
language sql immutable set search_path = '' as $$
  select regexp_replace(coalesce(p, ''), '^\s+|\s+$', '', 'g')
$$;

-- The live staff row of the caller, or a refusal in the console's words.
create or replace function kelmar.plan_staff_actor(p_caller uuid) returns public.super_admins
language plpgsql stable security definer set search_path = '' as $$
begin
  return kelmar.live_staff_row(p_caller);
exception when sqlstate 'P0403' then
  raise exception 'Only active platform staff can manage plans and subscriptions.'
    using errcode = 'P0403';
end
$$;

-- "$29/month", "$7.50/month", "Free" for 0: as the seed writes it.
create or replace function kelmar.plan_price_display(p_price numeric) returns text
language sql immutable set search_path = '' as $$
  select case when p_price = 0 then 'Free'
              when p_price = trunc(p_price) then '$' || trunc(p_price)::text || '/month'
              else '$' || to_char(p_price, 'FM99999990.00') || '/month' end
$$;

-- A price as the function received it (the number's shortest text): finite, not negative, at
-- most two decimals and within numeric(10,2).
create or replace function kelmar.plan_price(p_text text, p_label text) returns numeric
language plpgsql immutable set search_path = '' as $$
declare
  v numeric;
begin
  begin
    v := p_text::numeric;
  exception when others then
    raise exception '% must be a number.', p_label using errcode = 'P0400';
  end;
  if v is null or v = 'NaN'::numeric or v < 0 or v >= 100000000 or v <> round(v, 2) then
    raise exception '% must be a non-negative amount with at most two decimals.', p_label
      using errcode = 'P0400';
  end if;
  return v;
end
$$;

create or replace function kelmar.super_admin_update_plan(p_caller uuid, p_plan uuid,
    p_display_name text, p_member_limit bigint, p_price text, p_price_yearly text,
    p_is_active boolean, p_features jsonb) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_actor public.super_admins := kelmar.plan_staff_actor(p_caller);
  v_old public.plans;
  v_new public.plans;
  v_name text := kelmar.console_trim(p_display_name);
  v_price numeric := kelmar.plan_price(p_price, 'The monthly price');
  v_yearly numeric := kelmar.plan_price(p_price_yearly, 'The yearly rate');
  v_features jsonb;
begin
  select * into v_old from public.plans where id = p_plan for update;
  if not found then
    raise exception 'The plan was not found.' using errcode = 'P0404';
  end if;
  if v_name = '' or length(v_name) > 120 then
    raise exception 'Enter a display name of at most 120 characters.' using errcode = 'P0400';
  end if;
  if p_member_limit is null or p_member_limit < 1 or p_member_limit > 2147483647 then
    raise exception 'The member limit must be a whole number of at least 1.'
      using errcode = 'P0400';
  end if;
  if p_is_active is null then
    raise exception 'Choose whether the plan is visible.' using errcode = 'P0400';
  end if;
  if jsonb_typeof(p_features) is distinct from 'array' or jsonb_array_length(p_features) = 0
     or jsonb_array_length(p_features) > 50
     or exists (select 1 from jsonb_array_elements(p_features) e
                 where jsonb_typeof(e) <> 'string' or kelmar.console_trim(e #>> '{}') = ''
                    or length(kelmar.console_trim(e #>> '{}')) > 300) then
    raise exception 'List between 1 and 50 features, none blank.' using errcode = 'P0400';
  end if;
  select jsonb_agg(kelmar.console_trim(e #>> '{}') order by o) into v_features
    from jsonb_array_elements(p_features) with ordinality as t(e, o);
  if lower(btrim(v_old.name)) = 'free' and (v_price <> 0 or v_yearly <> 0 or not p_is_active) then
    raise exception 'The Free plan keeps prices of 0 and stays visible.' using errcode = 'P0400';
  end if;

  update public.plans set display_name = v_name, member_limit = p_member_limit::integer,
                          price = v_price, price_yearly = v_yearly, is_active = p_is_active,
                          features = v_features, price_display = kelmar.plan_price_display(v_price)
   where id = p_plan
  returning * into v_new;

  insert into public.super_admin_platform_actions (actor_super_admin_id, actor_user_id, action,
    target_type, target_id, previous_state, new_state)
  values (v_actor.id, p_caller, 'update_plan', 'plan', p_plan,
          jsonb_build_object('display_name', v_old.display_name, 'member_limit',
                             v_old.member_limit, 'price', v_old.price, 'price_yearly',
                             v_old.price_yearly, 'is_active', v_old.is_active, 'features',
                             v_old.features),
          jsonb_build_object('display_name', v_new.display_name, 'member_limit',
                             v_new.member_limit, 'price', v_new.price, 'price_yearly',
                             v_new.price_yearly, 'is_active', v_new.is_active, 'features',
                             v_new.features));
  return jsonb_build_object('ok', true);
end
$$;

-- One mail to each active administrator of the plan's associations (or of the one association)
-- whose current subscription is active on the plan; a reminder honours `email_notifications`, a
-- promotion goes only to those who asked for `newsletter_updates`.
create or replace function kelmar.super_admin_send_subscription_campaign(p_caller uuid,
    p_plan uuid, p_subject text, p_message text, p_type text, p_association uuid) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_actor public.super_admins := kelmar.plan_staff_actor(p_caller);
  -- One line: a subject never carries a header break.
  v_subject text := kelmar.console_trim(
    regexp_replace(coalesce(p_subject, ''), '[\r\n\t]+', ' ', 'g'));
  v_message text := kelmar.console_trim(p_message);
  v_count integer := 0;
  v_to record;
begin
  if not exists (select 1 from public.plans where id = p_plan) then
    raise exception 'The plan was not found.' using errcode = 'P0404';
  end if;
  if length(v_subject) < 1 or length(v_subject) > 140 then
    raise exception 'Enter an email subject of at most 140 characters.' using errcode = 'P0400';
  end if;
  if length(v_message) < 12 or length(v_message) > 4000 then
    raise exception 'Write a message of 12 to 4000 characters.' using errcode = 'P0400';
  end if;
  if p_type is null or p_type not in ('reminder', 'promotion') then
    raise exception 'Choose a reminder or a promotion.' using errcode = 'P0400';
  end if;
  if p_association is not null and not exists (
       select 1 from kelmar.association_console_plans() c
        where c.association_id = p_association and c.plan_id = p_plan and c.active) then
    raise exception 'The association has no active subscription on this plan.'
      using errcode = 'P0400';
  end if;

  for v_to in
    select u.email, u.association_id
      from kelmar.association_console_plans() c
      join public.users u on u.association_id = c.association_id
     where c.plan_id = p_plan and c.active
       and (p_association is null or c.association_id = p_association)
       and u.role_slug = 'assoc_admin' and u.is_active
       and lower(coalesce(nullif(btrim(u.status), ''), 'active')) = 'active'
       and btrim(u.email) <> ''
       and case when p_type = 'promotion' then u.newsletter_updates is true
                else u.email_notifications is not false end
     order by u.association_id, u.email
  loop
    perform kelmar.send_logged_mail(v_to.email, v_subject, v_message, null,
      'subscription_campaign',
      jsonb_build_object('type', 'subscription_' || p_type, 'plan_id', p_plan,
                         'association_id', v_to.association_id));
    v_count := v_count + 1;
  end loop;

  insert into public.super_admin_platform_actions (actor_super_admin_id, actor_user_id, action,
    target_type, target_id, new_state)
  values (v_actor.id, p_caller, 'send_subscription_campaign', 'plan', p_plan,
          jsonb_build_object('campaign_type', p_type, 'association_id', p_association,
                             'subject', v_subject, 'recipient_count', v_count));
  return jsonb_build_object('ok', true, 'recipientCount', v_count);
end
$$;

revoke execute on function kelmar.console_trim(text), kelmar.plan_staff_actor(uuid),
  kelmar.association_console_plans(), kelmar.plan_price_display(numeric),
  kelmar.plan_price(text, text),
  kelmar.super_admin_update_plan(uuid, uuid, text, bigint, text, text, boolean, jsonb),
  kelmar.super_admin_send_subscription_campaign(uuid, uuid, text, text, text, uuid)
  from public, anon, authenticated;
grant execute on function kelmar.console_trim(text), kelmar.plan_staff_actor(uuid),
  kelmar.association_console_plans(), kelmar.plan_price_display(numeric),
  kelmar.plan_price(text, text),
  kelmar.super_admin_update_plan(uuid, uuid, text, bigint, text, text, boolean, jsonb),
  kelmar.super_admin_send_subscription_campaign(uuid, uuid, text, text, text, uuid)
  to service_role;
